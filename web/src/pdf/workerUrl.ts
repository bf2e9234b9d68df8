// The address of PDF.js's worker among the built assets; a module of its own so
// that only opening a PDF loads it.
import url from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

export default url;
