// What the host's local engine commands answer. The page's engine client and
// the desktop bridge both speak it, so it sits below either of them.

/**
 * The host's local engine status record, or its start-failure record; both
 * carry `error` when the host found no usable engine, mode "foreign" when the
 * program on the engine's port could not prove the launch secret.
 */
export interface EngineStatusRecord {
  serving: boolean;
  mode?: "reused" | "stopped" | "foreign";
  endpoint: string;
  health?: unknown;
  capabilities?: unknown;
  runtimes?: unknown;
  modelsRoot?: string | null;
  models: unknown[];
  error?: string;
  token?: string;
}
