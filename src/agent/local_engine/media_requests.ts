// Request bodies for the engine's image server.

export interface ImageRequest {
  prompt?: string;
  negativePrompt?: string;
  width?: number;
  height?: number;
  seed?: number;
  count?: number;
  steps?: number;
  cfg?: number;
  sourceImage?: string;
  maskImage?: string;
  strength?: number;
}

export interface VideoRequest {
  prompt?: string;
  negativePrompt?: string;
  model?: string;
  initImage?: string;
  endImage?: string;
  width?: number;
  height?: number;
  seed?: number;
  steps?: number;
  fps?: number;
  roughMode?: number;
  /** Seconds. */
  duration?: number;
}

export interface ImageServerCapabilities {
  model?: { stem?: string; name?: string } | null;
  output_formats_by_mode?: { vid_gen?: string[] };
  output_formats?: string[];
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const positive = (value: unknown): value is number => finite(value) && value > 0;

function putRounded(body: Record<string, unknown>, key: string, value: unknown) {
  if (finite(value)) body[key] = Math.round(value);
}

export function imageRequestBody(request: ImageRequest): Record<string, unknown> {
  const body: Record<string, unknown> = {
    prompt: request.prompt ?? "",
    negative_prompt: request.negativePrompt ?? "",
    output_format: "png",
  };
  putRounded(body, "width", request.width);
  putRounded(body, "height", request.height);
  putRounded(body, "seed", request.seed);
  if (finite(request.count)) body.batch_count = Math.max(1, Math.round(request.count));
  const sample: Record<string, unknown> = {};
  if (finite(request.steps)) sample.sample_steps = Math.round(request.steps);
  if (finite(request.cfg)) sample.guidance = { txt_cfg: request.cfg };
  if (Object.keys(sample).length > 0) body.sample_params = sample;
  if (request.sourceImage) {
    body.init_image = request.sourceImage;
    if (request.maskImage) body.mask_image = request.maskImage;
    if (finite(request.strength)) body.strength = request.strength;
  }
  return body;
}

/** Frames per second when none is asked for: the H3 video models run at 24, others at 16. */
export function defaultVideoFps(modelName: string): number {
  return /minimax-h3|h3-ncnn/i.test(modelName) ? 24 : 16;
}

export function videoRequestBody(request: VideoRequest, capabilities: ImageServerCapabilities = {}): Record<string, unknown> {
  const formats = capabilities.output_formats_by_mode?.vid_gen ?? [];
  const body: Record<string, unknown> = {
    prompt: request.prompt ?? "",
    negative_prompt: request.negativePrompt ?? "",
    output_format: formats.includes("webm") ? "webm" : "avi",
  };
  const model = request.model?.trim() ?? "";
  if (model) body.model = model;
  if (request.initImage) body.init_image = request.initImage;
  if (request.endImage) body.end_image = request.endImage;
  putRounded(body, "width", request.width);
  putRounded(body, "height", request.height);
  putRounded(body, "seed", request.seed);
  if (positive(request.steps)) body.steps = Math.round(request.steps);
  if (positive(request.fps)) body.fps = Math.round(request.fps);
  if (finite(request.roughMode)) body.rough_mode = Math.min(3, Math.max(0, Math.round(request.roughMode)));
  if (positive(request.duration)) {
    const modelName = model || capabilities.model?.name || capabilities.model?.stem || "";
    const fps = positive(request.fps) ? request.fps : defaultVideoFps(modelName);
    body.video_frames = Math.max(1, Math.round(request.duration * fps));
  }
  return body;
}
