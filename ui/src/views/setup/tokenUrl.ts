import { GITHUB_WEB } from "@/lib/github";

// GitHub's token page, filled in with the scopes Revlane needs.
export function createTokenUrl(): string {
  const query = new URLSearchParams({
    description: "Revlane",
    scopes: "repo,read:org,gist,read:user,user:email",
    default_expires_at: "none",
  });
  return `${GITHUB_WEB}/settings/tokens/new?${query}`;
}
