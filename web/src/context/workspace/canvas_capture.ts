// A thumbnail of the canvas for workspace templates.
import { screenshotElement } from "../../libraries/screenshot_element";

export const CANVAS_ELEMENT_ID = "widget-canvas";

export const captureCanvas = () => screenshotElement(CANVAS_ELEMENT_ID);
