// The pieces of the Contacts pages that several of its folders draw or word the same way: the
// marks of people and companies, and the audiences' small texts. Any folder of contacts/ may
// import this one; it imports none of them.
export { CompanyMark } from './CompanyMark';
export { ContactAvatar, type ContactAvatarProps } from './ContactAvatar';
export { audiencePalette, avatarColor, avatarColors, initials, paletteColorFor } from './marks';
export { audienceNameError, countOf, pickerResultText } from './audienceNames';
