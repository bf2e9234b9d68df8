// The one test of "looks like an e-mail address" for every form of the interface. The top-level domain is
// two or more ASCII letters or an internationalised one in its ASCII form (xn--p1ai).
const pattern = /^[^\s@,;:<>"]+@[^\s@,;:<>"]+\.(?:[A-Za-z]{2,}|xn--[A-Za-z0-9-]*[A-Za-z0-9])$/;

export function isEmailAddress(text: string): boolean {
  return pattern.test(text) && !/\.\./.test(text.slice(text.indexOf('@')));
}
