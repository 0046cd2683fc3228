import { describe, expect, it } from "vitest";
import { imageRequestBody, videoRequestBody } from "./media_requests";

describe("image request bodies", () => {
  it("fill defaults and round what is given", () => {
    expect(imageRequestBody({})).toEqual({ prompt: "", negative_prompt: "", output_format: "png" });
    expect(imageRequestBody({ prompt: "a cat", width: 511.6, height: 384.2, seed: 7.5, count: 0.2, steps: 19.6, cfg: 6.5 })).toEqual({
      prompt: "a cat",
      negative_prompt: "",
      output_format: "png",
      width: 512,
      height: 384,
      seed: 8,
      batch_count: 1,
      sample_params: { sample_steps: 20, guidance: { txt_cfg: 6.5 } },
    });
    expect(imageRequestBody({ width: Number.NaN, steps: 4 })).toEqual({ prompt: "", negative_prompt: "", output_format: "png", sample_params: { sample_steps: 4 } });
  });

  it("carry a source image with its mask and strength", () => {
    expect(imageRequestBody({ sourceImage: "data:a", maskImage: "data:m", strength: 0.4 })).toMatchObject({ init_image: "data:a", mask_image: "data:m", strength: 0.4 });
    expect(imageRequestBody({ maskImage: "data:m", strength: 0.4 })).not.toHaveProperty("mask_image");
  });
});

describe("video request bodies", () => {
  it.each([
    ["minimax-h3-video", undefined, 120],
    ["wan-h3-ncnn", undefined, 120],
    ["wan2.1", undefined, 80],
    ["wan2.1", 10, 50],
  ])("5 s with model %s and fps %s asks for %i frames", (model, fps, frames) => {
    expect(videoRequestBody({ model, duration: 5, fps }).video_frames).toBe(frames);
  });

  it("takes the server's model name when the request names none", () => {
    expect(videoRequestBody({ duration: 5 }, { model: { name: "MiniMax-H3" } }).video_frames).toBe(120);
  });

  it.each([
    [{ output_formats_by_mode: { vid_gen: ["avi", "webm"] } }, "webm"],
    [{ output_formats_by_mode: { vid_gen: ["avi"] } }, "avi"],
    [{}, "avi"],
  ])("chooses the container from %j", (capabilities, format) => {
    expect(videoRequestBody({}, capabilities).output_format).toBe(format);
  });

  it("rounds, clamps and leaves out what is not given", () => {
    expect(videoRequestBody({ model: "  m  ", steps: 0, fps: -1, roughMode: 7.2, width: 640.4, initImage: "data:i" })).toEqual({
      prompt: "",
      negative_prompt: "",
      output_format: "avi",
      model: "m",
      init_image: "data:i",
      width: 640,
      rough_mode: 3,
    });
    expect(videoRequestBody({ roughMode: -2 }).rough_mode).toBe(0);
    expect(videoRequestBody({ model: "   " })).not.toHaveProperty("model");
  });
});
