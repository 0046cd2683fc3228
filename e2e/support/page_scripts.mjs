// Snippets run inside the application page (host web view or Chromium).

/**
 * Defines \`until(test, timeoutMs = 10000)\` in a page script: calls \`test\`
 * (sync or async) every 20 ms until it gives a truthy value or the time is up,
 * and returns its last value, so the caller checks what it got.
 */
export const untilInPage = `
  const until = async (test, timeoutMs = 10000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await test();
      if (value || Date.now() > deadline) return value;
      await new Promise((r) => setTimeout(r, 20));
    }
  };
`;

/** Waits until the page has rendered its frame and installed its automation hooks (its names stay in its own block). */
export const waitForApp = `
  {
    ${untilInPage}
    if (!(await until(() => window.qelAutomation && document.querySelector('[data-testid="title-bar"]')))) {
      throw new Error("the page never rendered its title bar and automation hooks");
    }
  }
`;

/**
 * Runs the box blur fixture through the page's engine loader, with SIMD when
 * the engine has it and with the scalar module, and digests the results.
 */
export function blurFixtureScript(fixture) {
  return `
    ${waitForApp}
    const fixture = ${JSON.stringify(fixture)};
    const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0")).join("");
    const digest = async (bytes) => hex(await crypto.subtle.digest("SHA-256", bytes));
    const input = window.qelAutomation.makeBlurFixtureInput(fixture);
    const out = { inputSha256: await digest(input) };
    for (const forceScalar of [false, true]) {
      const engine = await window.qelAutomation.loadEngine({ forceScalar });
      const blurred = engine.boxBlurRgba8(input, fixture.width, fixture.height, fixture.radius, fixture.passes);
      out[forceScalar ? "scalar" : "preferred"] = { simd: engine.simd, sha256: await digest(blurred) };
    }
    return out;
  `;
}

/** Runs the geometry identity fixture with SIMD (when available) and with the scalar module. */
export function geometryFixtureScript(golden) {
  return `
    ${waitForApp}
    const golden = ${JSON.stringify(golden)};
    return {
      preferred: await window.qelAutomation.runGeometryGolden(golden),
      scalar: await window.qelAutomation.runGeometryGolden(golden, { forceScalar: true }),
    };
  `;
}

/** Runs the scene engine's edge-case table with SIMD (when available) and with the scalar module. */
export function sceneCasesScript(fixture) {
  return `
    ${waitForApp}
    const fixture = ${JSON.stringify(fixture)};
    return {
      preferred: await window.qelAutomation.runSceneCases(fixture),
      scalar: await window.qelAutomation.runSceneCases(fixture, { forceScalar: true }),
    };
  `;
}
