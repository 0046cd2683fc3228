// Types for the page-side unit tests, which start the same services.
import type { ChildProcess } from "node:child_process";

export const engineScript: string;
export const bridgeScript: string;

export interface CompanionService {
  child: ChildProcess;
  port: number;
  output(): string;
  stop(): Promise<void>;
}

export interface ServiceOptions {
  env?: Record<string, string>;
  args?: string[];
  /** Handed to the service on an inherited pipe, as the host hands it. */
  secret?: string;
}

export function makeSecret(): string;
export function startService(script: string, options: ServiceOptions & { portVariable: string }): Promise<CompanionService>;
export function startEngine(options?: ServiceOptions): Promise<CompanionService>;
export function startBridge(options?: ServiceOptions): Promise<CompanionService>;
export function processAlive(pid: number): boolean;
export const PRODUCT_PORTS: { engine: number; cliBridge: number };
export function occupyProductPorts(): Promise<{ started: string[]; stop(): Promise<unknown> }>;
export function startSquatter(options?: { service?: string }): Promise<{ port: number; seen: string[]; stop(): Promise<void> }>;
