// The sign-in pieces shared by the start screen, onboarding, Settings and the mail list.
export { BrowserSignIn } from './BrowserSignIn';
export { SignInForm } from './SignInForm';
export { SignInScreen } from './SignInScreen';
export { UnlockForm } from './UnlockForm';
