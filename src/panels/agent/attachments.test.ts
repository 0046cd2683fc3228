import { describe, expect, it } from "vitest";
import { attachmentKindOf, imageAttachments, isImageDataUrl, MAX_ATTACHMENT_BYTES, type Attachment } from "./attachments";

describe("reference attachments", () => {
  it.each([
    ["a PNG by type", { name: "shot", type: "image/png", size: 10 }, "image"],
    ["a JPEG by extension", { name: "photo.JPG", type: "", size: 10 }, "image"],
    ["a WebP", { name: "a.webp", type: "image/webp", size: 10 }, "image"],
    ["a project file", { name: "poster.qel", type: "application/octet-stream", size: 10 }, "file"],
    ["an SVG is a project file, not an image sent to the model", { name: "logo.svg", type: "image/svg+xml", size: 10 }, "file"],
    ["exactly 10 MB", { name: "big.png", type: "image/png", size: MAX_ATTACHMENT_BYTES }, "image"],
    ["over 10 MB", { name: "huge.png", type: "image/png", size: MAX_ATTACHMENT_BYTES + 1 }, null],
    ["a text file", { name: "notes.txt", type: "text/plain", size: 10 }, null],
    ["a program", { name: "run.sh", type: "application/x-sh", size: 10 }, null],
  ])("%s", (_name, file, expected) => {
    expect(attachmentKindOf(file)).toBe(expected);
  });

  it("sends only well-formed image data URLs", () => {
    expect(isImageDataUrl("data:image/png;base64,iVBORw0KGgo=")).toBe(true);
    expect(isImageDataUrl("data:image/svg+xml;base64,PHN2Zz4=")).toBe(false);
    expect(isImageDataUrl("https://example.com/a.png")).toBe(false);
    const list: Attachment[] = [
      { id: "1", kind: "image", name: "a.png", size: 3, dataUrl: "data:image/png;base64,AAAA" },
      { id: "2", kind: "file", name: "b.qel", size: 3 },
      { id: "3", kind: "image", name: "c.png", size: 3, dataUrl: "javascript:alert(1)" },
    ];
    expect(imageAttachments(list).map((item) => item.id)).toEqual(["1"]);
  });
});
