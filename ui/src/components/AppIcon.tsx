import { useId, type ComponentProps } from "react";

// Revlane's mark: three lanes merging into one, on a violet-to-pink tile.
export function AppIcon(props: ComponentProps<"svg">) {
  const id = useId();
  return (
    <svg viewBox="0 0 128 128" role="img" {...props}>
      <defs>
        <linearGradient id={`${id}-tile`} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#7c3aed" />
          <stop offset="1" stopColor="#ec4899" />
        </linearGradient>
      </defs>
      <rect width="128" height="128" rx="28" fill={`url(#${id}-tile)`} />
      <g fill="none" stroke="#fff" strokeWidth="9" strokeLinecap="round">
        <path d="M34 30c0 30 30 30 30 52v16" />
        <path d="M64 30v68" opacity="0.85" />
        <path d="M94 30c0 30-30 30-30 52" />
      </g>
      <circle cx="64" cy="100" r="8" fill="#fff" />
    </svg>
  );
}
