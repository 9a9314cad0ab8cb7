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
