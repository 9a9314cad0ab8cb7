// The GitHub web site that every address of the palette (and the token creation
// page) is formed from: the shell tells the page with its globals, so a GitHub
// Enterprise Server is one setting away.
export const GITHUB_WEB = webSiteFrom(globalThis.webUrl);

export function webSiteFrom(value: unknown): string {
  if (typeof value !== "string" || !/^https?:\/\/[^/]/.test(value)) return "https://github.com";
  return value.replace(/\/+$/, "");
}

export function codeSearchUrl(owner: string, repo: string | undefined, text: string): string {
  const q = repo ? `repo:${owner}/${repo} ${text}` : `org:${owner} ${text}`;
  return `${GITHUB_WEB}/search?${new URLSearchParams({ q, type: "code" })}`;
}

// GitHub serves avatars at 460 px unless asked for a size; the palette shows them at
// 24 px. Asking for twice that (sharp on a HiDPI screen) spares decoding and keeping
// ~90 times the pixels for every row that mounts. Other addresses pass unchanged.
export function avatarAt(url: string, cssPixels: number): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url;
  }
  const github = parsed.hostname === "avatars.githubusercontent.com" || parsed.pathname.startsWith("/avatars/");
  if (!github || !/^https?:$/.test(parsed.protocol)) return url;
  parsed.searchParams.set("s", String(cssPixels * 2));
  return parsed.toString();
}
