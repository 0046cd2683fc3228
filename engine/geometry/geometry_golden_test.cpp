// The cross-build identity fixture: runs every case of testdata/geometry_golden.json
// through the C ABI (the same file the WebAssembly modules export) and compares
// the digest of its answer. src/canvas/geometry_kernel/ checks the same digests
// against both WebAssembly builds.

#include "testing/sha256.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
// Each C ABI call leaves its answer in two result buffers, doubles and ints, which are read back
// through these four functions.
const double* qel_geometry_result_doubles();
std::size_t qel_geometry_result_double_count();
const std::int32_t* qel_geometry_result_ints();
std::size_t qel_geometry_result_int_count();
int qel_geometry_polygon_boolean(const double*, std::size_t, const std::int32_t*, std::size_t, const double*,
                                 std::size_t, const std::int32_t*, std::size_t, int);
int qel_geometry_outline_from_anchors(const double*, std::size_t);
int qel_geometry_contours_to_anchors(const double*, std::size_t, const std::int32_t*, std::size_t, int);
int qel_geometry_offset_path(const double*, std::size_t, const double*, double);
int qel_geometry_expand_path(const double*, std::size_t, int, const double*);
int qel_geometry_expand_box(int, const double*, const double*, const double*);
int qel_geometry_rebase_anchors(const double*, std::size_t, const double*, double, const double*);
int qel_geometry_reverse_anchors(const double*, std::size_t);
int qel_geometry_polyline_anchors(const double*, std::size_t, int);
int qel_geometry_join_framed_paths(const double*, std::size_t, const std::int32_t*, std::size_t,
                                   const double*, double);
int qel_geometry_curvature_handles(const double*, std::size_t, int, double);
int qel_geometry_smooth_path(const double*, std::size_t, const std::int32_t*, std::size_t);
int qel_geometry_anchors_to_page(const double*, std::size_t, const double*);
}

namespace {

using Json = nlohmann::json;

// nlohmann's get throws if an element is not a number, which fails the test rather than feeding
// bad input to the kernel.
std::vector<double> doubles(const Json& j) {
    return j.get<std::vector<double>>();
}
std::vector<std::int32_t> ints(const Json& j) {
    return j.get<std::vector<std::int32_t>>();
}

// Little-endian bytes of the status and the result buffers (both builds run on
// little-endian machines, so a plain copy is the wire form).
std::string answer_digest(int status) {
    const std::size_t nd = qel_geometry_result_double_count();
    const std::size_t ni = qel_geometry_result_int_count();
    // The layout is 4 bytes of status, 8 per double and 4 per int. Three doubles and two ints give
    // 4 + 24 + 8 = 36 bytes.
    std::vector<std::uint8_t> bytes(4 + nd * 8 + ni * 4);
    std::memcpy(bytes.data(), &status, 4);
    // Copies are skipped for empty buffers, so a result pointer is only read when there is
    // something to copy.
    if (nd)
        std::memcpy(bytes.data() + 4, qel_geometry_result_doubles(), nd * 8);
    if (ni)
        std::memcpy(bytes.data() + 4 + nd * 8, qel_geometry_result_ints(), ni * 4);
    return qel::testing::sha256_hex(bytes);
}

// Dispatches on the case's "call" field and returns the kernel's status. Each input array is
// parsed into a local vector that outlives the call, so the raw pointers passed stay valid.
int run_case(const Json& c) {
    const std::string call = c["call"];
    if (call == "polygon_boolean") {
        const auto ap = doubles(c["a"]["points"]), bp = doubles(c["b"]["points"]);
        const auto ac = ints(c["a"]["counts"]), bc = ints(c["b"]["counts"]);
        return qel_geometry_polygon_boolean(ap.data(), ap.size(), ac.data(), ac.size(), bp.data(), bp.size(),
                                            bc.data(), bc.size(), c["operation"].get<int>());
    }
    if (call == "contours_to_anchors") {
        const auto p = doubles(c["points"]);
        const auto n = ints(c["counts"]);
        return qel_geometry_contours_to_anchors(p.data(), p.size(), n.data(), n.size(),
                                                c["smooth"].get<int>());
    }
    if (call == "expand_box") {
        const auto f = doubles(c["frame"]), r = doubles(c["radii"]), s = doubles(c["style"]);
        return qel_geometry_expand_box(c["shape"].get<int>(), f.data(), r.data(), s.data());
    }
    if (call == "polyline_anchors") {
        const auto p = doubles(c["points"]);
        return qel_geometry_polyline_anchors(p.data(), p.size(), c["closed"].get<int>());
    }
    // Every remaining call takes an "anchors" array, so it is parsed once here.
    const auto a = doubles(c["anchors"]);
    if (call == "outline_from_anchors")
        return qel_geometry_outline_from_anchors(a.data(), a.size());
    // The frame vector is a temporary that lives until the end of the full expression, so its data
    // pointer is valid throughout the call.
    if (call == "offset_path")
        return qel_geometry_offset_path(a.data(), a.size(), doubles(c["frame"]).data(),
                                        c["distance"].get<double>());
    if (call == "expand_path")
        return qel_geometry_expand_path(a.data(), a.size(), c["closed"].get<int>(),
                                        doubles(c["style"]).data());
    if (call == "rebase_anchors") {
        // maskBox is optional in a case. When it is absent, a null pointer is passed rather than
        // an empty buffer.
        const auto mask = c.contains("maskBox") ? doubles(c["maskBox"]) : std::vector<double>{};
        return qel_geometry_rebase_anchors(a.data(), a.size(), doubles(c["frame"]).data(),
                                           c["grow"].get<double>(), mask.empty() ? nullptr : mask.data());
    }
    if (call == "reverse_anchors")
        return qel_geometry_reverse_anchors(a.data(), a.size());
    if (call == "join_framed_paths") {
        const auto n = ints(c["counts"]);
        const auto f = doubles(c["frames"]);
        return qel_geometry_join_framed_paths(a.data(), a.size(), n.data(), n.size(), f.data(),
                                              c["grow"].get<double>());
    }
    if (call == "curvature_handles")
        return qel_geometry_curvature_handles(a.data(), a.size(), c["closed"].get<int>(),
                                              c["tension"].get<double>());
    if (call == "smooth_path") {
        const auto idx = ints(c["indices"]);
        return qel_geometry_smooth_path(a.data(), a.size(), idx.data(), idx.size());
    }
    if (call == "anchors_to_page")
        return qel_geometry_anchors_to_page(a.data(), a.size(), doubles(c["frame"]).data());
    // An unknown call fails the test. The -1 status also fails the status check for that case.
    ADD_FAILURE() << "unknown call " << call;
    return -1;
}

TEST(GeometryGolden, EveryCaseMatchesItsDigest) {
    // The directory comes from the QEL_GEOMETRY_TESTDATA_DIR macro, pasted onto the file name at
    // compile time.
    std::ifstream file(QEL_GEOMETRY_TESTDATA_DIR "/geometry_golden.json");
    ASSERT_TRUE(file.good());
    // With exceptions off, a parse failure yields a discarded value, which is not an object, so
    // the assertion below catches a corrupt file.
    const Json golden = Json::parse(file, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(golden.is_object());
    // Requiring at least ten cases keeps an emptied or truncated fixture from passing vacuously.
    ASSERT_GE(golden["cases"].size(), 10u);
    for (const Json& c : golden["cases"]) {
        const int status = run_case(c);
        EXPECT_EQ(status, 0) << c["name"];
        // Every case must return some doubles, so a call that silently produced nothing cannot
        // match by digest alone.
        EXPECT_GT(qel_geometry_result_double_count(), 0u) << c["name"];
        // The digest reads the result buffers right after this case's call, before the next case
        // runs.
        EXPECT_EQ(answer_digest(status), c["digest"].get<std::string>()) << c["name"];
    }
}

} // namespace
