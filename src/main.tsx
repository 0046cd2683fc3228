import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./shell/theme.css";
import { AppShell } from "./shell/app_shell";
import { installAutomationHooks } from "./shell/automation";

const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to mount the application into.");

createRoot(container).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
void installAutomationHooks();
