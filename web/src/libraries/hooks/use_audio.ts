import { useCallback, useEffect, useRef, useState } from "react";

/** Play and pause of one sound; back to stopped when it ends. */
export function useAudio(address: string): { playing: boolean; play: () => void; pause: () => void; toggle: () => void } {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);

  useEffect(() => {
    const a = new Audio(address);
    audio.current = a;
    const ended = () => setPlaying(false);
    a.addEventListener("ended", ended);
    return () => {
      a.pause();
      a.removeEventListener("ended", ended);
      audio.current = null;
      setPlaying(false);
    };
  }, [address]);

  const play = useCallback(() => {
    const a = audio.current;
    if (!a) return;
    setPlaying(true);
    a.play()?.catch(() => setPlaying(false));
  }, []);
  const pause = useCallback(() => {
    audio.current?.pause();
    setPlaying(false);
  }, []);
  const toggle = useCallback(() => (playing ? pause() : play()), [playing, pause, play]);
  return { playing, play, pause, toggle };
}
