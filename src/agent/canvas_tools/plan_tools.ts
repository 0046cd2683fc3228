import { isPlainRecord } from "../../canvas/records";
import { invalidArgs, invalidArgument } from "./tool_errors";
import type { CanvasToolDefinition } from "./tool_definition";
import { optionalString } from "./tool_arguments";

// The agent's working plan: held in memory for the application session, never
// saved, replaced wholesale by each update.

export const PLAN_STATUSES = ["pending", "in_progress", "done", "skipped"] as const;
export type PlanStatus = (typeof PLAN_STATUSES)[number];

export interface PlanStep {
  readonly id: string;
  readonly title: string;
  readonly status: PlanStatus;
}

export interface AgentPlan {
  readonly steps: readonly PlanStep[];
  readonly note?: string;
  readonly updatedAt: number;
}

export type PlanCounts = Record<PlanStatus, number>;

let plan: AgentPlan | null = null;

/** Forgets the plan, as a new application session starts without one. */
export function resetAgentPlan(): void {
  plan = null;
}

export function planCounts(current: AgentPlan | null): PlanCounts {
  const counts: PlanCounts = { pending: 0, in_progress: 0, done: 0, skipped: 0 };
  for (const step of current?.steps ?? []) counts[step.status] += 1;
  return counts;
}

function readStep(value: unknown, index: number): PlanStep {
  const path = `steps[${index}]`;
  if (!isPlainRecord(value)) throw invalidArgument(path, "an object with id, title and status", value);
  for (const key of ["id", "title"] as const) {
    const text = value[key];
    if (typeof text !== "string" || text.trim() === "") throw invalidArgument(`${path}.${key}`, "a non-empty string", text);
  }
  if (!(PLAN_STATUSES as readonly unknown[]).includes(value.status)) {
    throw invalidArgument(`${path}.status`, "pending, in_progress, done or skipped", value.status);
  }
  return { id: value.id as string, title: value.title as string, status: value.status as PlanStatus };
}

const STATUS_SCHEMA = { type: "string", enum: PLAN_STATUSES };

export const updatePlan: CanvasToolDefinition = {
  name: "update_plan",
  description: "Replace the working plan with an ordered list of steps. At most one step may be in_progress; use it to track multi-step design work.",
  parameters: {
    type: "object",
    properties: {
      steps: {
        type: "array",
        items: {
          type: "object",
          properties: { id: { type: "string" }, title: { type: "string" }, status: STATUS_SCHEMA },
          required: ["id", "title", "status"],
          additionalProperties: false,
        },
      },
      note: { type: "string" },
    },
    required: ["steps"],
    additionalProperties: false,
  },
  execute(args) {
    if (!Array.isArray(args.steps)) throw invalidArgument("steps", "an array of steps", args.steps);
    const steps = args.steps.map(readStep);
    if (steps.filter((s) => s.status === "in_progress").length > 1) {
      throw invalidArgs("Invalid argument \"steps\": at most one step may be in_progress");
    }
    const note = optionalString(args, "note");
    plan = Object.freeze({ steps: Object.freeze(steps), ...(note !== undefined ? { note } : {}), updatedAt: Date.now() });
    return { ok: true, plan, counts: planCounts(plan) };
  },
};

export const getPlan: CanvasToolDefinition = {
  name: "get_plan",
  description: "Read the current working plan and how many steps are in each status.",
  parameters: { type: "object", properties: {}, additionalProperties: false },
  execute: () => ({ ok: true, plan, counts: planCounts(plan) }),
};
