import assert from "node:assert/strict";
import { join } from "node:path";
import { ARTIFACTS, eventually, test } from "./support.mjs";
import { openView, waitForCalls, watchBusy } from "./views-support.mjs";

async function openFeedback(page, origin) {
  const view = await openView(page, origin, "settings");
  await page.getByRole("link", { name: "Feedback" }).click();
  await page.getByRole("heading", { name: "Share your feedback" }).waitFor();
  const form = {
    email: page.getByRole("textbox", { name: "Your email" }),
    message: page.getByRole("textbox", { name: "Your message" }),
    send: page.locator('[data-slot="feedback-form"] button[type="submit"]'),
    focused: () => page.evaluate(() => document.activeElement?.id ?? null),
    alerts: () => page.getByRole("alert").allTextContents(),
  };
  return { view, form };
}

test("feedback with an empty message sends nothing, shows no text and focuses the message", async ({ page, origin }) => {
  const { view, form } = await openFeedback(page, origin);
  await page.screenshot({ path: join(ARTIFACTS, "feedback-default.png") });
  await form.send.click();
  await eventually(async () => assert.equal(await form.focused(), "email"), { timeout: 5000 });

  await form.email.fill("ada@example.org");
  await form.send.click();
  await eventually(async () => assert.equal(await form.focused(), "body"), { timeout: 5000 });
  assert.deepEqual(await form.alerts(), [], "a broken rule shows no text");
  assert.equal(await form.message.getAttribute("aria-invalid"), "true");
  assert.equal((await view.calls("submit_feedback")).length, 0);
});

test("an e-mail address the input refuses never reaches the form's checks", async ({ page, origin }) => {
  const { view, form } = await openFeedback(page, origin);
  await form.email.fill("not an address");
  await form.message.fill("Hello");
  await form.send.click();
  assert.equal(await form.email.evaluate((el) => el.validity.typeMismatch), true);
  assert.equal((await view.calls("submit_feedback")).length, 0);
});

test("a 422 answer marks the fields it names and keeps what was typed", async ({ page, origin }) => {
  const { view, form } = await openFeedback(page, origin);
  await view.respond("submit_feedback", 'throw { errors: { email: "is not deliverable", body: ["is too short", "looks like spam"] } }');
  await page.getByRole("radio", { name: "Bug" }).click();
  await form.email.fill("ada@example.org");
  await form.message.fill("Hi");
  const busy = await watchBusy(page, '[data-slot="feedback-form"] button[type="submit"]');
  await form.send.click();
  await eventually(async () => assert.equal((await form.alerts()).length, 2), { timeout: 5000 });
  assert.deepEqual(await form.alerts(), ["Is not deliverable", "Is too short, looks like spam"]);
  // The backend answers at once; the spinner stays a second from the call.
  const spinnerMs = await busy.afterCall("submit_feedback");
  assert.ok(spinnerMs >= 999, `the spinner went ${spinnerMs} ms after the call`);
  assert.deepEqual(await view.calls("submit_feedback"), [{ data: { kind: "bug", email: "ada@example.org", body: "Hi" } }]);
  assert.equal(await form.email.inputValue(), "ada@example.org");
  assert.equal(await form.message.inputValue(), "Hi");
  assert.equal(await page.getByRole("radio", { name: "Bug" }).getAttribute("aria-checked"), "true");
  await page.screenshot({ path: join(ARTIFACTS, "feedback-field-errors.png") });

  // Checking a field again (when it loses the focus) clears the service's text.
  await form.email.focus();
  await form.message.focus();
  await eventually(async () => assert.deepEqual(await form.alerts(), ["Is too short, looks like spam"]));
});

test("a string error and a message record are shown under the form", async ({ page, origin }) => {
  const { view, form } = await openFeedback(page, origin);
  await form.email.fill("ada@example.org");
  await form.message.fill("The palette is great");
  for (const [body, shown] of [
    ['throw "error sending request for url (https://feedback.invalid/api/feedback)"', "Error sending request for url (https://feedback.invalid/api/feedback)"],
    ['throw { message: "too many requests" }', "Too many requests"],
  ]) {
    await view.respond("submit_feedback", body);
    await form.send.click();
    await eventually(async () => assert.deepEqual(await form.alerts(), [shown]), { timeout: 5000 });
    await eventually(async () => assert.equal(await form.send.isEnabled(), true));
  }
  assert.equal((await view.calls("submit_feedback")).length, 2);
  assert.equal(await form.message.inputValue(), "The palette is great");
});

test("a successful submission thanks the user, then the form resets after three seconds", async ({ page, origin }) => {
  const { view, form } = await openFeedback(page, origin);
  await page.getByRole("radio", { name: "Other" }).click();
  await form.email.fill("grace@example.org");
  await form.message.fill("Could the palette remember my last page?");
  await form.send.click();
  await page.getByRole("button", { name: "Your feedback has been shared! 🙌" }).waitFor();
  assert.ok(await form.send.isDisabled(), "disabled while the thanks show");
  assert.deepEqual(await view.calls("submit_feedback"), [
    { data: { kind: "other", email: "grace@example.org", body: "Could the palette remember my last page?" } },
  ]);
  await page.getByRole("button", { name: "Send Feedback" }).waitFor({ timeout: 10_000 });
  assert.ok(await form.send.isEnabled());
  assert.equal(await form.email.inputValue(), "");
  assert.equal(await form.message.inputValue(), "");
  assert.equal(await page.getByRole("radio", { name: "Idea" }).getAttribute("aria-checked"), "true");

  // The emptied form works again, with the default kind.
  await form.email.fill("grace@example.org");
  await form.message.fill("Again");
  await form.send.click();
  await waitForCalls(view, "submit_feedback", 2);
  assert.equal((await view.calls("submit_feedback"))[1].data.kind, "feature_request");
});
