import "./shell/theme.css";
import { installAutomationHooks } from "./shell/automation";
import { bootstrap } from "./shell/startup/bootstrap";

const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to mount the application into.");

void bootstrap(container);
void installAutomationHooks();
