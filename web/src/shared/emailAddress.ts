// The one test of "looks like an e-mail address" for every form of the interface (adding a contact,
// recipients of a recurring send): something, "@", something, ".", something, with no white space and
// none of < > ( ) , ; : or the double quote. It sets no rule on the top-level domain, so internationalised
// ones in their ASCII form (xn--p1ai) pass.
const pattern = /^[^\s@<>(),;:"]+@[^\s@<>(),;:"]+\.[^\s@<>(),;:"]+$/u;

export function isEmailAddress(text: string): boolean {
  return pattern.test(text);
}
