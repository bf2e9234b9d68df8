// The companies: their list, page, editor, import and the marks every page draws.
// This file is the folder's one door for the rest of the Contacts tab.
export { CompaniesList } from './CompaniesList';
export { CompanyPage } from './CompanyPage';
export { SocialIcon } from './SocialIcon';
export { runSummary, viewOf } from './companies';
export { companySlots, type CompanyAiPaneProps, type CompanyCardProps, type ComposeSlotProps, type OffersSlotProps } from './companySlots';
