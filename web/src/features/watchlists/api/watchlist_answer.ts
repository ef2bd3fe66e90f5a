/** The server's answer to every watchlist call: its own status, message and count, and the data. */
export interface WatchlistAnswer<T> {
  status: number;
  message: string;
  length: number;
  data: T;
}
