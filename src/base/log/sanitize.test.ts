import { describe, expect, it } from "vitest";
import { sanitizeText, sanitizeValue } from "./sanitize";

describe("sanitizeText", () => {
  it.each([
    ["image data URL", "failed on data:image/png;base64,iVBORw0KGgo= here", "failed on [IMAGE_DATA_URL] here"],
    ["other data URL", "font data:font/woff2;base64,d09GMgAB end", "font [DATA_URL] end"],
    ["API key token", "key sk-abcdefghijklmnop1234 rejected", "key [API_KEY] rejected"],
    ["short sk- is not a key", "use sk-short", "use sk-short"],
    ["sk- inside a word stays", "task-abcdefghijklmnop", "task-abcdefghijklmnop"],
    ["quoted api key value", '{"api_key": "abc123"}', '{"api_key": "[REDACTED]"}'],
    ["quoted password with equals", "password='hunter2'", "password='[REDACTED]'"],
    ["authorization any case", '"Authorization":"Basic Zm9v"', '"Authorization":"[REDACTED]"'],
    ["bearer credential", "Authorization: Bearer eyJhbGciOi.abc-def", "Authorization: Bearer [REDACTED]"],
    ["query token", "GET /x?a=1&token=abc123&x=1", "GET /x?a=1&token=[REDACTED]&x=1"],
    ["token in plain text", "query text token=abc123&x=1", "query text token=[REDACTED]&x=1"],
    ["query key any case", "https://h/p?KEY=zzz#f", "https://h/p?KEY=[REDACTED]#f"],
    ["signature", "s3?signature=ab%2Fcd", "s3?signature=[REDACTED]"],
    ["access token in a query", "GET /cb?access_token=ya29.a0Af&state=1", "GET /cb?access_token=[REDACTED]&state=1"],
    ["refresh token in a query", "POST /oauth?grant=r&refresh_token=1//0gLx", "POST /oauth?grant=r&refresh_token=[REDACTED]"],
    ["client secret in a query", "https://h/t?client_id=app&client_secret=GOCSPX-abc#x", "https://h/t?client_id=app&client_secret=[REDACTED]#x"],
    ["apikey in a query", "https://maps.example/v1?apikey=AIzaSyD-9t&q=x", "https://maps.example/v1?apikey=[REDACTED]&q=x"],
    ["unquoted Basic authorization", "Authorization: Basic dXNlcjpwYXNz\nAccept: */*", "Authorization: Basic [REDACTED]\nAccept: */*"],
    ["Basic as a word stays", "Basic shapes failed to load", "Basic shapes failed to load"],
    ["home path", "open /home/alice/file failed", "open /home/~user/file failed"],
    ["mac path", "at /Users/bob/Library/x", "at /Users/~user/Library/x"],
    ["windows path", "C:\\Users\\Carol\\Desktop\\a.qel", "C:\\Users\\~user\\Desktop\\a.qel"],
    ["windows path lower case", "c:\\users\\dan\\x", "c:\\users\\~user\\x"],
    ["quoted prompt", '{"prompt":"my secret idea","n":1}', '{"prompt":"[REDACTED]","n":1}'],
    ["quoted label and src", "label: 'Logo', src=\"x.png\"", "label: '[REDACTED]', src=\"[REDACTED]\""],
    ["plain message stays", "Cannot read properties of undefined", "Cannot read properties of undefined"],
  ])("%s", (_name, input, expected) => {
    expect(sanitizeText(input)).toBe(expected);
  });

  it("applies every rule to one text", () => {
    const text = 'at /home/eve/x: {"token":"t0k"} data:image/jpeg;base64,/9j/4AAQ sk-ABCDEFGHIJKLMNOP';
    const out = sanitizeText(text);
    expect(out).not.toMatch(/eve|t0k|\/9j|ABCDEFGHIJKLMNOP/);
  });

  it("sanitises nested values without changing the input", () => {
    const input = { url: "http://h/?key=s3cret", list: ["/home/zed/a"], n: 2 };
    expect(sanitizeValue(input)).toEqual({ url: "http://h/?key=[REDACTED]", list: ["/home/~user/a"], n: 2 });
    expect(input.url).toBe("http://h/?key=s3cret");
  });
});
