// The recording time as the REC badge shows it: minutes and seconds, each at least two digits;
// minutes are never wrapped into hours.

export function recordingTimeText(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}
