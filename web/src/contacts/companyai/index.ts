// Company AI: the assistant of a company page and writing to a company. It registers its parts in
// the company page's slots when first imported, so this door is imported once, for that, by the
// tab's pane.
import './slots';
