// The application's own name and version (plugin:app).
import { invoke } from "../core";

export const getName = () => invoke<string>("plugin:app|name");
export const getVersion = () => invoke<string>("plugin:app|version");
