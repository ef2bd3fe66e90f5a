// The account's documents of a day or a month: `get_quendral_download_report`.
import { invoke } from "../../../libraries/core";

export const getQuendralDownloadReport = <T = unknown>(docType: string, fullDate: string) => invoke<T>("get_quendral_download_report", { docType, fullDate });
