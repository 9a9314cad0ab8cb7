// Fuzzy match of typed text against an item's words. The characters must
// appear in order; runs of consecutive characters and characters at the
// start of a word score higher. 0 means no match.

const WORD_BREAK = /[\s\-_/.:#@()[\]]/;

function isWordStart(text: string, index: number, original: string): boolean {
  if (index === 0) return true;
  if (WORD_BREAK.test(text[index - 1])) return true;
  // camelCase humps count as word starts too.
  const previous = original[index - 1];
  const current = original[index];
  return previous === previous.toLowerCase() && current !== current.toLowerCase();
}

const MATCH = 1;
const WORD_START = 0.9;
const CONSECUTIVE = 1.1;
const GAP = 0.01;

export function fuzzyScore(target: string, typed: string): number {
  const query = typed.toLowerCase();
  const text = target.toLowerCase();
  const m = query.length;
  const n = text.length;
  if (m === 0) return 1;
  if (m > n) return 0;

  // best[j]: the best score of the query prefix matched so far with its last
  // character at text position j.
  let previous = new Float64Array(n).fill(-Infinity);
  for (let i = 0; i < m; i++) {
    const current = new Float64Array(n).fill(-Infinity);
    let bestBefore = -Infinity; // best previous[k] + gap penalty for k < j - 1
    let bestBeforeAt = -1;
    for (let j = 0; j < n; j++) {
      if (i > 0 && j >= 2 && previous[j - 2] > -Infinity) {
        const candidate = previous[j - 2];
        if (candidate - GAP * (j - 2) > bestBefore - GAP * bestBeforeAt) {
          bestBefore = candidate;
          bestBeforeAt = j - 2;
        }
      }
      if (text[j] !== query[i]) continue;
      const here = MATCH + (isWordStart(text, j, target) ? WORD_START : 0);
      if (i === 0) {
        current[j] = here - GAP * j;
        continue;
      }
      const afterRun = j >= 1 ? previous[j - 1] + here + CONSECUTIVE : -Infinity;
      const afterGap = bestBeforeAt >= 0 ? bestBefore + here - GAP * (j - bestBeforeAt) : -Infinity;
      current[j] = Math.max(afterRun, afterGap);
    }
    previous = current;
  }

  let best = -Infinity;
  for (const score of previous) if (score > best) best = score;
  if (best === -Infinity) return 0;
  // Scaled into (0, 1]: a perfect run of word-start characters is near 1.
  const perfect = m * (MATCH + WORD_START + CONSECUTIVE);
  return Math.max(best / perfect, 1e-6);
}

// An item is matched on its value followed by its keywords.
export function scoreItem(value: string, keywords: readonly string[] | undefined, typed: string): number {
  return fuzzyScore(keywords?.length ? `${value} ${keywords.join(" ")}` : value, typed);
}
