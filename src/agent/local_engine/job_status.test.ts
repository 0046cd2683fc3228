import { describe, expect, it } from "vitest";
import { genericJobState, imageJobState, videoJobState } from "./job_status";
import { LocalBackendError } from "./local_backend_error";

describe("job status mapping", () => {
  it.each([
    ["queued", { status: "pending", phase: "queued" }],
    ["generating", { status: "processing", phase: "generating" }],
    ["processing", { status: "processing", phase: "processing" }],
  ])("an image job %s reads as %j", (status, expected) => {
    expect(imageJobState({ status })).toEqual(expected);
  });

  it("a generic job carries its phase and percent", () => {
    expect(genericJobState({ status: "processing", phase: "sampling", percent: 40 })).toEqual({ status: "processing", phase: "sampling", percent: 40 });
    expect(genericJobState({ status: "queued" })).toEqual({ status: "pending", phase: "queued", percent: 0 });
  });

  it.each([
    [{ status: "failed", error: { code: "oom", message: "Out of memory" } }, { status: "failed", error: "oom", errorMessage: "Out of memory" }],
    [{ status: "cancelled" }, { status: "failed", error: "localBackend.executionFailed", errorMessage: null }],
  ])("a finished-without-result job %j fails", (job, expected) => {
    expect(genericJobState(job)).toEqual(expected);
    expect(imageJobState(job)).toEqual(expected);
    expect(videoJobState(job)).toEqual(expected);
  });

  it("completed jobs give data URLs by kind", () => {
    expect(imageJobState({ status: "completed", result: { images: [{ b64_json: "QQ==" }, { b64_json: "Qg==" }] } })).toEqual({
      status: "completed",
      urls: ["data:image/png;base64,QQ==", "data:image/png;base64,Qg=="],
    });
    expect(genericJobState({ status: "completed", result: { glbBase64: "Z2xi" } })).toEqual({ status: "completed", urls: ["data:model/gltf-binary;base64,Z2xi"] });
    expect(genericJobState({ status: "completed", result: { dataUrl: "data:x", glbBase64: "Z2xi" } })).toEqual({ status: "completed", urls: ["data:x"] });
  });

  it.each([
    ["webm", "video/webm"],
    ["avi", "video/x-msvideo"],
    ["webp", "image/webp"],
  ])("a %s video reads as %s", (format, type) => {
    expect(videoJobState({ status: "completed", result: { b64_json: "dg==", output_format: format } })).toEqual({ status: "completed", urls: [`data:${type};base64,dg==`] });
  });

  it.each([
    ["image", () => imageJobState({ status: "completed", result: { images: [] } })],
    ["video", () => videoJobState({ status: "completed", result: {} })],
    ["generic", () => genericJobState({ status: "completed" })],
  ])("a completed %s job without output fails with noOutput", (_, read) => {
    expect(read).toThrow(LocalBackendError);
    try {
      read();
    } catch (error) {
      expect((error as LocalBackendError).code).toBe("localBackend.noOutput");
    }
  });
});
