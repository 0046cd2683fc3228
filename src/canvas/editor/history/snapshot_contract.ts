import { isPlainRecord, type UnknownRecord } from "../../records";

// Every snapshot the editor takes of itself must describe a whole page, so that
// undo can always put the page back. The check runs when a snapshot is taken
// and, when the history is built with validation on, again on push and reset.

export const SNAPSHOT_DOMAIN = "design";
const REQUIRED_SNAPSHOT_FIELDS = ["doc", "pixelSelection"] as const;
const REQUIRED_DOCUMENT_FIELDS = ["version", "width", "height", "backgroundColor", "nodes"] as const;

export class EditorSnapshotContractError extends Error {
  readonly domain: string;
  readonly missingFields: string[];
  readonly errors: string[];

  constructor(domain: string, message: string, missingFields: string[] = [], errors: string[] = []) {
    super(`[EditorSnapshotContractError:${domain}] ${message}`);
    this.name = "EditorSnapshotContractError";
    this.domain = domain;
    this.missingFields = missingFields;
    this.errors = errors;
  }
}

function typeName(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

/** Parses a snapshot given as JSON text; objects pass through. */
export function parseSnapshot(snapshot: unknown, domain = SNAPSHOT_DOMAIN): unknown {
  if (typeof snapshot !== "string") return snapshot;
  try {
    return JSON.parse(snapshot);
  } catch (error) {
    throw new EditorSnapshotContractError(domain, `Snapshot string is not valid JSON: ${(error as Error).message}`);
  }
}

/**
 * Checks a snapshot (object or JSON text) and returns it as an object. A bare
 * document, as older stored histories hold, is accepted in place of a snapshot.
 */
export function validateSnapshot(snapshot: unknown, domain: string = SNAPSHOT_DOMAIN): UnknownRecord {
  if (domain !== SNAPSHOT_DOMAIN) {
    throw new TypeError(`[EditorSnapshotContractError] Unknown domain "${domain}"; expected "${SNAPSHOT_DOMAIN}"`);
  }
  const value = parseSnapshot(snapshot, domain);
  if (!isPlainRecord(value)) {
    throw new EditorSnapshotContractError(domain, `Snapshot must be an object or JSON string, got ${typeName(value)}`);
  }
  const record = typeof snapshot === "string" && isBareDocument(value) ? { doc: value, pixelSelection: null } : value;
  const missingFields: string[] = REQUIRED_SNAPSHOT_FIELDS.filter((field) => !(field in record));
  const errors: string[] = [];
  const doc = record.doc;
  if ("doc" in record) {
    if (!isPlainRecord(doc)) {
      errors.push(`doc must be an object, got ${typeName(doc)}`);
    } else {
      for (const field of REQUIRED_DOCUMENT_FIELDS) if (!(field in doc)) missingFields.push(`doc.${field}`);
      if ("nodes" in doc && !Array.isArray(doc.nodes)) errors.push(`doc.nodes must be an array, got ${typeName(doc.nodes)}`);
    }
  }
  if (missingFields.length > 0 || errors.length > 0) {
    const halves = [
      missingFields.length > 0 ? `missing required fields: [${missingFields.join(", ")}]` : "",
      errors.length > 0 ? `errors: [${errors.join(", ")}]` : "",
    ].filter(Boolean);
    throw new EditorSnapshotContractError(domain, `Snapshot violates document contract: ${halves.join("; ")}`, missingFields, errors);
  }
  return record;
}

function isBareDocument(value: UnknownRecord): boolean {
  return !("doc" in value) && Array.isArray(value.nodes) && "width" in value && "height" in value;
}
