// The names the page gives a project's file: the file-name part of its path, or the untitled
// name for a document without one, and, for an export, that name without its .ach or .achz
// ending followed by the export's kind.
import { baseName } from './elements.js';

const untitledProjectName = 'untitled.achz';
const untitledExportName = 'untitled';

// Removes one ".ach" or ".achz" at the very end, in any letter case.
export function stripProjectExtension(name) {
  return name.replace(/\.achz?$/i, '');
}

export function projectFileName(path) {
  return baseName(path) ?? untitledProjectName;
}

export function exportFileName(path, kind) {
  return `${stripProjectExtension(baseName(path) ?? '') || untitledExportName}.${kind}`;
}
