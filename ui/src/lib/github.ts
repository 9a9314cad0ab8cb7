// The GitHub web site that every address of the palette is formed from.
export const GITHUB_WEB = "https://github.com";

export function codeSearchUrl(owner: string, repo: string | undefined, text: string): string {
  const q = repo ? `repo:${owner}/${repo} ${text}` : `org:${owner} ${text}`;
  return `${GITHUB_WEB}/search?${new URLSearchParams({ q, type: "code" })}`;
}
