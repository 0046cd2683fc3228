import { describe, expect, it } from "vitest";

import { normalizeComments } from "./comments";

describe("comments", () => {
  it("reads a single body as a message, replaces clashing ids and sorts newest first", () => {
    const comments = normalizeComments([
      { id: "a", x: 0, y: 0, createdAt: 5, body: "old", author: "Bo" },
      { id: "a", x: 1, y: 1, createdAt: 9, messages: [{ id: "m", body: "  " }, { id: "m2", body: "new" }] },
      { id: "b", x: Number.NaN, y: 0 },
    ]);
    expect(comments.map((c) => c.createdAt)).toEqual([9, 5]);
    expect(comments[0]!.id).toMatch(/^comment_[0-9a-f-]{36}$/);
    expect(comments[0]!.messages.map((m) => m.body)).toEqual(["new"]);
    expect(comments[1]).toMatchObject({ id: "a", author: { id: "", name: "Bo", avatarSeed: "Bo" }, messages: [{ body: "old" }] });
  });
});
