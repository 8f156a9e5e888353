/** A play button in a rounded frame: the mark of the YouTube action (icon sets carry no brand marks). */
export function YoutubeMark({ size = 24 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <rect x="1.5" y="4.5" width="21" height="15" rx="4.5" fill="currentColor" />
      <path d="M10 9v6l5.2-3z" fill="#fff" />
    </svg>
  );
}
