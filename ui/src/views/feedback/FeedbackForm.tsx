import { BugIcon, CommentIcon, LightBulbIcon } from "@primer/octicons-react";
import { useEffect, useState, type ChangeEvent, type FormEvent } from "react";
import { backendApi } from "@/bridge/backendApi";
import { withMinimumDuration } from "@/bridge/withMinimumDuration";
import { Button } from "@/components/Button";
import { FieldError } from "@/components/FieldError";
import { FieldGroup } from "@/components/FieldGroup";
import { FieldLabel } from "@/components/FieldLabel";
import { IconBox } from "@/components/command/IconBox";
import { RadioCards, type RadioCardOption } from "@/components/RadioCards";
import { SettingsSection } from "@/components/SettingsSection";
import { Spinner } from "@/components/Spinner";
import { SwapFace } from "@/components/SwapFace";
import { TextArea } from "@/components/TextArea";
import { TextInput } from "@/components/TextInput";
import type { NewFeedback } from "@/lib/types";
import { readSubmitError, type FieldName } from "./feedbackErrors";

export const RESET_AFTER_SUCCESS_MS = 3000;

const KINDS: RadioCardOption[] = [
  { label: "Idea", value: "feature_request", icon: <IconBox><LightBulbIcon size={16} className="text-warning" /></IconBox> },
  { label: "Bug", value: "bug", icon: <IconBox><BugIcon size={16} className="text-alert" /></IconBox> },
  { label: "Other", value: "other", icon: <IconBox><CommentIcon size={16} className="text-info" /></IconBox> },
];

const DEFAULTS: NewFeedback = { kind: "feature_request", email: "", body: "" };

type TextField = Exclude<FieldName, "kind">;
type State = "idle" | "inFlight" | "success";

// Every field is required; a broken rule shows no text of its own.
function broken(values: NewFeedback, field: FieldName): boolean {
  if (field === "kind") return !KINDS.some((kind) => kind.value === values.kind);
  return values[field] === "";
}

export function FeedbackForm() {
  const [values, setValues] = useState<NewFeedback>(DEFAULTS);
  // A field's text from the service, and whether it breaks a rule.
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<FieldName, string>>>({});
  const [invalid, setInvalid] = useState<Partial<Record<FieldName, boolean>>>({});
  const [rootError, setRootError] = useState("");
  const [state, setState] = useState<State>("idle");

  useEffect(() => {
    if (state !== "success") return;
    const timer = setTimeout(() => {
      setValues(DEFAULTS);
      setFieldErrors({});
      setInvalid({});
      setRootError("");
      setState("idle");
    }, RESET_AFTER_SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [state]);

  // Checking a field clears the text the service gave it and notes a broken rule.
  function check(field: FieldName, current = values): boolean {
    const isBroken = broken(current, field);
    setFieldErrors((errors) => ({ ...errors, [field]: undefined }));
    setInvalid((marks) => ({ ...marks, [field]: isBroken }));
    return !isBroken;
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (state !== "idle") return;
    setRootError("");
    const brokenFields = (["kind", "email", "body"] as const).filter((field) => !check(field));
    const firstText = brokenFields.find((field): field is TextField => field !== "kind");
    if (brokenFields.length) {
      // Each field's id is its name.
      if (firstText) document.getElementById(firstText)?.focus();
      return;
    }
    setState("inFlight");
    try {
      await withMinimumDuration(backendApi.submitFeedback(values));
      setState("success");
    } catch (failure) {
      const { root, fields } = readSubmitError(failure);
      setRootError(root);
      setFieldErrors(fields);
      setState("idle");
    }
  }

  const setField = (field: FieldName, value: string) => setValues((current) => ({ ...current, [field]: value }));

  // What the e-mail and message fields share: their value, the service's text, the
  // broken-rule mark, and checking on blur.
  const textFieldProps = (field: TextField) => ({
    name: field,
    value: values[field],
    error: fieldErrors[field],
    "aria-invalid": invalid[field] || Boolean(fieldErrors[field]) || undefined,
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => setField(field, event.target.value),
    onBlur: () => check(field),
  });

  return (
    <SettingsSection data-slot="feedback-form" icon={<CommentIcon />} title="Share your feedback">
      <form onSubmit={submit} className="flex flex-col gap-5">
        <FieldGroup>
          <FieldLabel>Feedback type</FieldLabel>
          <RadioCards legend="Feedback type" options={KINDS} value={values.kind} onValueChange={(kind) => setField("kind", kind)} />
        </FieldGroup>
        <FieldGroup>
          <FieldLabel htmlFor="email">Your email</FieldLabel>
          <TextInput type="email" placeholder="Enter your email" {...textFieldProps("email")} />
        </FieldGroup>
        <FieldGroup>
          <FieldLabel htmlFor="body">Your message</FieldLabel>
          <TextArea placeholder="Tell me what's on your mind..." {...textFieldProps("body")} />
        </FieldGroup>
        <FieldError error={rootError} className="-mt-5" />
        <Button type="submit" disabled={state !== "idle"} aria-busy={state === "inFlight" || undefined} className="w-full overflow-hidden">
          <SwapFace face={state}>
            {state === "inFlight" ? (
              <Spinner aria-label="Sending" className="size-5" />
            ) : state === "success" ? (
              "Your feedback has been shared! 🙌"
            ) : (
              "Send Feedback"
            )}
          </SwapFace>
        </Button>
      </form>
    </SettingsSection>
  );
}
