// How the engine's job records read as task states for the media features.
import type { EngineJob, ImageJob } from "./engine_client";
import { LocalBackendError } from "./local_backend_error";

export type TaskState =
  | { status: "completed"; urls: string[] }
  | { status: "failed"; error: string; errorMessage: string | null }
  | { status: "pending" | "processing"; phase: string; percent?: number };

const VIDEO_TYPES: Record<string, string> = { webm: "video/webm", avi: "video/x-msvideo", webp: "image/webp" };

function failed(job: { error?: { code?: string; message?: string } }): TaskState {
  return { status: "failed", error: job.error?.code || "localBackend.executionFailed", errorMessage: job.error?.message ?? null };
}

function unfinished(job: { status?: string; phase?: string }): { status: "pending" | "processing"; phase: string } {
  return { status: job.status === "queued" ? "pending" : "processing", phase: job.phase || job.status || "" };
}

function noOutput(job: unknown): never {
  throw new LocalBackendError("localBackend.noOutput", job);
}

/** A generic engine job (3D and the other capabilities). */
export function genericJobState(job: EngineJob): TaskState {
  if (job.status === "completed") {
    if (job.result?.dataUrl) return { status: "completed", urls: [job.result.dataUrl] };
    if (job.result?.glbBase64) return { status: "completed", urls: [`data:model/gltf-binary;base64,${job.result.glbBase64}`] };
    return noOutput(job);
  }
  if (job.status === "failed" || job.status === "cancelled") return failed(job);
  return { ...unfinished(job), percent: typeof job.percent === "number" ? job.percent : 0 };
}

/** An image job of the image server: one PNG data URL per image. */
export function imageJobState(job: ImageJob): TaskState {
  if (job.status === "completed") {
    const urls = (job.result?.images ?? []).filter((image) => image.b64_json).map((image) => `data:image/png;base64,${image.b64_json}`);
    return urls.length > 0 ? { status: "completed", urls } : noOutput(job);
  }
  if (job.status === "failed" || job.status === "cancelled") return failed(job);
  return unfinished(job);
}

/** A video job of the image server, typed by its output format. */
export function videoJobState(job: ImageJob): TaskState {
  if (job.status === "completed") {
    const data = job.result?.b64_json;
    if (!data) return noOutput(job);
    const type = VIDEO_TYPES[job.result?.output_format ?? ""] ?? VIDEO_TYPES.webm;
    return { status: "completed", urls: [`data:${type};base64,${data}`] };
  }
  if (job.status === "failed" || job.status === "cancelled") return failed(job);
  return unfinished(job);
}
