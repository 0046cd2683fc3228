// Snippets run inside the application page (host web view or Chromium).

/** Waits until the page has rendered its frame and installed its automation hooks. */
export const waitForApp = `
  const appReady = () => window.qelAutomation && document.querySelector('[data-testid="title-bar"]');
  for (let i = 0; i < 400 && !appReady(); i++) await new Promise((r) => setTimeout(r, 25));
  if (!appReady()) throw new Error("the page never rendered its title bar and automation hooks");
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
