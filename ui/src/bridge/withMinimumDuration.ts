// Waits for both the call and the timer, so that a progress state lasts at
// least `minimumMs` even when the backend answers at once.
export async function withMinimumDuration<T>(call: Promise<T>, minimumMs = 1000): Promise<T> {
  const timer = new Promise<void>((resolve) => setTimeout(resolve, minimumMs));
  const [result] = await Promise.allSettled([call, timer]);
  if (result.status === "rejected") throw result.reason;
  return result.value;
}
