// The scene engine's edge-case table (testdata/scene_cases.json), run step by
// step through the C ABI the WebAssembly modules export. The UI side runs the
// same table against both WebAssembly builds (src/render/scene/scene_fixture.ts).

#include "scene/op_record.h"
#include "scene/scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

extern "C" {
// These are the exports the scene engine presents to WebAssembly callers, and they identify scenes
// by handle. These tests expect 0 never to be a live handle.
std::uint32_t scene_new();
int scene_free(std::uint32_t);
float* scene_reserve_ops(std::uint32_t, std::uint32_t);
void scene_apply(std::uint32_t, std::uint32_t);
std::uint32_t scene_query(std::uint32_t, double, double, double, double);
std::int32_t scene_hit_test(std::uint32_t, double, double);
std::uint32_t scene_draw_list(std::uint32_t, double, double, double, double);
const std::uint32_t* scene_output_ptr(std::uint32_t);
const float* scene_transforms_ptr(std::uint32_t);
std::uint32_t scene_take_dirty(std::uint32_t);
std::uint32_t scene_take_tiles(std::uint32_t);
void scene_tile_bucket(std::uint32_t, std::int32_t);
}

namespace {

using Json = nlohmann::json;
using qel::scene::kOpFloats;

// JSON has no literals for NaN, the infinities or -0, so the table spells them as strings. An
// unrecognised string fails the test and reads as 0.
double number(const Json& j) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        if (s == "-0")
            return -0.0;
        ADD_FAILURE() << "unknown number text " << s;
        return 0;
    }
    return j.get<double>();
}

std::vector<double> numbers(const Json& j) {
    std::vector<double> out;
    for (const Json& v : j)
        out.push_back(number(v));
    return out;
}

// Floats compare as the same number, NaN equal to NaN (the table has no -0 answers).
bool same(double a, double b) {
    // Plain == treats -0 and +0 as equal and NaN as unequal, so NaN is matched with isnan.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Reads the first n slots the last query or draw list left in the output buffer. They are widened
// to int64 to compare with the JSON arrays.
std::vector<std::int64_t> output_slots(std::uint32_t handle, std::uint32_t n) {
    const std::uint32_t* out = scene_output_ptr(handle);
    return {out, out + n};
}

// The records are copied into the buffer reserved for exactly that many, then applied by count.
void write_records(std::uint32_t handle, const std::vector<std::array<float, kOpFloats>>& records) {
    float* buffer = scene_reserve_ops(handle, static_cast<std::uint32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        std::memcpy(buffer + i * kOpFloats, records[i].data(), sizeof(float) * kOpFloats);
    scene_apply(handle, static_cast<std::uint32_t>(records.size()));
}

void run_step(std::uint32_t handle, const Json& step) {
    SCOPED_TRACE(step.dump());
    // A step's kind is the first of these keys it contains, tried in this order.
    if (step.contains("apply")) {
        std::vector<std::array<float, kOpFloats>> records;
        for (const Json& r : step["apply"]) {
            std::array<float, kOpFloats> record{};
            const std::vector<double> values = numbers(r);
            ASSERT_EQ(values.size(), kOpFloats);
            for (std::size_t i = 0; i < kOpFloats; ++i)
                record[i] = static_cast<float>(values[i]);
            records.push_back(record);
        }
        write_records(handle, records);
    } else if (step.contains("applyFloats")) {
        // The length check belongs to the scene itself; the exports take whole
        // records only, so this step runs on the C++ surface.
        std::vector<float> floats;
        for (const double v : numbers(step["applyFloats"]))
            floats.push_back(static_cast<float>(v));
        // A fresh scene is used, so a slot count of 0 afterwards shows that a refused buffer
        // applied nothing.
        qel::scene::Scene scene;
        const qel::scene::ApplyStatus status = scene.apply(floats);
        // A step with no error text expects the whole buffer to apply.
        if (step["error"].is_null()) {
            EXPECT_EQ(status, qel::scene::ApplyStatus::ok);
        } else {
            EXPECT_EQ(status, qel::scene::ApplyStatus::partial_record);
            EXPECT_EQ(std::string(qel::scene::describe(status)), step["error"].get<std::string>());
            EXPECT_EQ(scene.slot_count(), 0u);
        }
    } else if (step.contains("translate")) {
        const std::vector<double> t = numbers(step["translate"]);
        std::array<float, kOpFloats> record{};
        // The step lists slot, dx and dy. Checking record[0] confirms whether write_translate
        // chose opcode 2 or 3 before the record is applied.
        qel::scene::write_translate(record, static_cast<std::uint32_t>(t[0]), t[1], t[2]);
        EXPECT_EQ(record[0], step["opcode"].get<float>());
        write_records(handle, {record});
    } else if (step.contains("query")) {
        const std::vector<double> q = numbers(step["query"]);
        const std::uint32_t n = scene_query(handle, q[0], q[1], q[2], q[3]);
        EXPECT_EQ(output_slots(handle, n), step["expect"].get<std::vector<std::int64_t>>());
    } else if (step.contains("hit")) {
        const std::vector<double> p = numbers(step["hit"]);
        // The expected value is -1 when no box holds the point.
        EXPECT_EQ(scene_hit_test(handle, p[0], p[1]), step["expect"].get<std::int32_t>());
    } else if (step.contains("drawList")) {
        const std::vector<double> q = numbers(step["drawList"]);
        const std::uint32_t n = scene_draw_list(handle, q[0], q[1], q[2], q[3]);
        EXPECT_EQ(output_slots(handle, n), step["expect"]["ids"].get<std::vector<std::int64_t>>());
        const Json& transforms = step["expect"]["transforms"];
        // The scene writes six floats per listed slot, in the form [1, 0, 0, 1, dx, dy].
        ASSERT_EQ(transforms.size(), n);
        const float* t = scene_transforms_ptr(handle);
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_TRUE(same(t[i * 6 + k], number(transforms[i][k])))
                    << "transform " << i << "[" << k << "]";
    } else if (step.contains("bucket")) {
        scene_tile_bucket(handle, step["bucket"].get<std::int32_t>());
    } else if (step.contains("takeTiles")) {
        const std::uint32_t n = scene_take_tiles(handle);
        // take_tiles copies its words into the output buffer, so that buffer is read as signed
        // words here. Its first word is the reset flag.
        const auto* words = reinterpret_cast<const std::int32_t*>(scene_output_ptr(handle));
        EXPECT_EQ(std::vector<std::int32_t>(words, words + n),
                  step["takeTiles"].get<std::vector<std::int32_t>>());
    } else if (step.contains("takeDirty")) {
        const std::uint32_t n = scene_take_dirty(handle);
        const std::vector<double> expected = numbers(step["takeDirty"]);
        // A count of 0 means there was no dirty region, so the expected list is empty.
        ASSERT_EQ(n, expected.size());
        const float* region = scene_transforms_ptr(handle);
        for (std::uint32_t i = 0; i < n; ++i)
            EXPECT_TRUE(same(region[i], expected[i])) << "value " << i << ": " << region[i];
    } else {
        ADD_FAILURE() << "unknown step";
    }
}

Json load_cases() {
    // The directory macro is a string literal that is joined to the file name at compile time.
    std::ifstream in(QEL_SCENE_TESTDATA_DIR "/scene_cases.json");
    return Json::parse(in)["cases"];
}

class SceneCases : public testing::TestWithParam<Json> {};

// One scene runs all of a case's steps in order, so each step sees the state the earlier steps
// left.
TEST_P(SceneCases, AnswersEveryStep) {
    const std::uint32_t handle = scene_new();
    ASSERT_NE(handle, 0u);
    for (const Json& step : GetParam()["steps"])
        run_step(handle, step);
    // Freeing a live handle returns 1.
    EXPECT_EQ(scene_free(handle), 1);
}

// Test names may hold only letters, digits and underscores, so every other character of a case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Table, SceneCases, testing::ValuesIn(load_cases().get<std::vector<Json>>()),
                         [](const testing::TestParamInfo<Json>& info) {
                             std::string name;
                             for (const char c : info.param["name"].get<std::string>())
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(SceneHandles, FreedAndUnknownHandlesAnswerNothing) {
    const std::uint32_t a = scene_new();
    const std::uint32_t b = scene_new();
    EXPECT_NE(a, b);
    float* ops = scene_reserve_ops(a, 1);
    ASSERT_NE(ops, nullptr);
    // Puts slot 0 at box (0, 0, 10, 10) with z 0, which the query at (0, 0, 1, 1) overlaps.
    qel::scene::write_set(std::span<float, kOpFloats>(ops, kOpFloats), 0, 0, 0, 10, 10, 0);
    scene_apply(a, 1);
    EXPECT_EQ(scene_query(a, 0, 0, 1, 1), 1u);
    // Scenes are separate: b has no slots.
    EXPECT_EQ(scene_query(b, 0, 0, 1, 1), 0u);
    EXPECT_EQ(scene_free(a), 1);
    // A second free of the same handle returns 0, and after that every call on it gives an empty
    // answer: 0, -1 or nullptr.
    EXPECT_EQ(scene_free(a), 0);
    EXPECT_EQ(scene_query(a, 0, 0, 1, 1), 0u);
    EXPECT_EQ(scene_hit_test(a, 5, 5), -1);
    EXPECT_EQ(scene_reserve_ops(a, 1), nullptr);
    EXPECT_EQ(scene_output_ptr(a), nullptr);
    EXPECT_EQ(scene_take_tiles(a), 0u);
    // A new scene never takes the freed one's handle.
    const std::uint32_t c = scene_new();
    EXPECT_NE(c, a);
    EXPECT_EQ(scene_query(c, 0, 0, 1, 1), 0u);
    EXPECT_EQ(scene_free(0), 0);
    EXPECT_EQ(scene_free(b), 1);
    EXPECT_EQ(scene_free(c), 1);
}

TEST(SceneApply, ReadingPastTheReservedRecordsAborts) {
    // The empty pattern accepts any output. Only the abort is checked, since 3 records exceed the
    // 2 reserved.
    EXPECT_DEATH(
        {
            qel::scene::Scene scene;
            scene.reserve_ops(2);
            scene.apply_reserved(3);
        },
        "");
}

} // namespace
