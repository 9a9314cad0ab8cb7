// Fuzzy match of typed text against an item's words. The characters must
// appear in order; runs of consecutive characters and characters at the
// start of a word score higher. 0 means no match.

const MATCH = 1;
const WORD_START = 0.9;
const CONSECUTIVE = 1.1;
const GAP = 0.01;

const BREAKS = new Set([..." \t\n-_/.:#@()[]"]);

interface Prepared {
  lower: string;
  wordStart: Uint8Array;
}

// Targets are prepared once: entries keep their texts between keystrokes.
const prepared = new Map<string, Prepared>();

function prepare(target: string): Prepared {
  let found = prepared.get(target);
  if (found) return found;
  const lower = target.toLowerCase();
  const wordStart = new Uint8Array(target.length);
  for (let j = 0; j < target.length; j++) {
    const previous = target[j - 1];
    const current = target[j];
    // Start of text, after a separator, or a camelCase hump.
    wordStart[j] =
      j === 0 ||
      BREAKS.has(previous) ||
      (previous === previous.toLowerCase() && current !== current.toLowerCase())
        ? 1
        : 0;
  }
  found = { lower, wordStart };
  if (prepared.size > 20_000) prepared.clear();
  prepared.set(target, found);
  return found;
}

let previousRow = new Float64Array(256);
let currentRow = new Float64Array(256);

export function fuzzyScore(target: string, typed: string): number {
  const m = typed.length;
  const n = target.length;
  if (m === 0) return 1;
  if (m > n) return 0;
  const { lower: text, wordStart } = prepare(target);
  const query = typed.toLowerCase();

  // Quick rejection: every character must appear, in order.
  let from = 0;
  for (let i = 0; i < m; i++) {
    const at = text.indexOf(query[i], from);
    if (at < 0) return 0;
    from = at + 1;
  }

  if (previousRow.length < n) {
    previousRow = new Float64Array(n * 2);
    currentRow = new Float64Array(n * 2);
  }
  let previous = previousRow;
  let current = currentRow;

  // previous[j]: best score of the query prefix so far with its last
  // character at text position j.
  for (let i = 0; i < m; i++) {
    const char = query.charCodeAt(i);
    let bestBefore = -Infinity; // best of previous[k] - GAP * (j - k), k < j - 1
    for (let j = 0; j < n; j++) {
      if (i > 0 && j >= 2) {
        const candidate = previous[j - 2];
        // Moving one step right costs one gap step for the running best.
        bestBefore = Math.max(bestBefore - GAP, candidate - 2 * GAP);
      } else if (i > 0) {
        bestBefore -= GAP;
      }
      if (text.charCodeAt(j) !== char) {
        current[j] = -Infinity;
        continue;
      }
      const here = MATCH + (wordStart[j] ? WORD_START : 0);
      if (i === 0) {
        current[j] = here - GAP * j;
        continue;
      }
      const afterRun = j >= 1 ? previous[j - 1] + here + CONSECUTIVE : -Infinity;
      current[j] = Math.max(afterRun, bestBefore + here);
    }
    const swap = previous;
    previous = current;
    current = swap;
  }

  let best = -Infinity;
  for (let j = 0; j < n; j++) if (previous[j] > best) best = previous[j];
  if (best === -Infinity) return 0;
  // Scaled into (0, 1]: a perfect run of word-start characters is near 1.
  const perfect = m * (MATCH + WORD_START + CONSECUTIVE);
  return Math.max(best / perfect, 1e-6);
}

// An item is matched on its value followed by its keywords.
export function scoreItem(value: string, keywords: readonly string[] | undefined, typed: string): number {
  return fuzzyScore(keywords?.length ? `${value} ${keywords.join(" ")}` : value, typed);
}
