import { invoke } from "../../../libraries/core";

export const fetchPageContent = (url: string) => invoke<string>("fetch_page_content", { url });
