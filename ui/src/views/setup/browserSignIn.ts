// Whether "Login with GitHub" can work in this build: the shell says so in its
// globals. A page without the shell's word (the browser harness) offers it.
export function hasBrowserSignIn(): boolean {
  return globalThis.browserSignIn !== false;
}
