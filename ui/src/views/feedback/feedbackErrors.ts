export type FieldName = "kind" | "email" | "body";

export interface FormErrors {
  root: string;
  fields: Partial<Record<FieldName, string>>;
}

const FIELDS: FieldName[] = ["kind", "email", "body"];

function messageText(value: unknown): string {
  if (typeof value === "string") return value;
  if (Array.isArray(value)) return value.map(messageText).join(", ");
  return JSON.stringify(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Reads a failed submission by its form: a text is a general message, a
// record's `errors` name the fields they belong to, its `message` is general.
// An error for a field the form does not have is shown as general, so that no
// failure goes unseen.
export function readSubmitError(error: unknown): FormErrors {
  if (typeof error === "string") return { root: error, fields: {} };
  if (error instanceof Error) return { root: error.message, fields: {} };
  const fields: FormErrors["fields"] = {};
  const general: string[] = [];
  if (isRecord(error) && (isRecord(error.errors) || "message" in error)) {
    if (isRecord(error.errors)) {
      for (const [name, value] of Object.entries(error.errors)) {
        if ((FIELDS as string[]).includes(name) && name !== "kind") fields[name as FieldName] = messageText(value);
        else general.push(`${name}: ${messageText(value)}`);
      }
    }
    if (error.message !== undefined && error.message !== null) general.unshift(messageText(error.message));
    return { root: general.join("; "), fields };
  }
  return { root: messageText(error), fields };
}
