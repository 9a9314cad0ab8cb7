const BRITISH_DATE = new Intl.DateTimeFormat("en-GB", { day: "2-digit", month: "long", year: "numeric" });

// "2026-03-05 10:00:00 UTC" reads "05 March 2026". A text that is not such a
// date is shown as it came.
export function formatExpiry(expireAt: string): string {
  const date = new Date(expireAt.replace(" ", "T").replace(" UTC", "Z"));
  return Number.isNaN(date.getTime()) ? expireAt : BRITISH_DATE.format(date);
}
