// A keyboard outline, drawn like the octicons beside it (16 px grid, current colour).
export function KeyboardIcon() {
  return (
    <svg viewBox="0 0 16 16" width={16} height={16} fill="none" stroke="currentColor" strokeWidth={1.5} aria-hidden="true">
      <rect x="0.75" y="3.25" width="14.5" height="9.5" rx="1.75" />
      <path d="M4 10h8M3.5 6.25h1M6.25 6.25h1M9 6.25h1M11.75 6.25h.75" strokeLinecap="round" />
    </svg>
  );
}
