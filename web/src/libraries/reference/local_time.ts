// Local clock texts used by the reference and market stores.
const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** "YYYY-MM-DD HH:mm:ss" in the local clock. */
export const localDateTimeText = (d: Date = new Date()) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

/** "YYYY-MM-DD" in the local clock. */
export const localDateText = (d: Date = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The local time of day as the number HHMMSS. */
export const localTimeDigits = (d: Date = new Date()) => d.getHours() * 10000 + d.getMinutes() * 100 + d.getSeconds();
