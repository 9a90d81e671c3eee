// The page's own dialogs: About, the question before the scores are shown,
// and the welcome dialog. They hang beside the `ui` container, so renders
// leave them alone, and they end only by being removed.

import {
  gettingStartedLabel,
  learnHeading,
  leaveEnterEvidenceText,
  newFileLabel,
  noRecentText,
  openExampleLabel,
  openFileLabel,
  openRecentHeading,
  productName,
  releaseNotes,
  showAtStartupLabel,
  showScoresLabel,
  showScoresQuestion,
  startHeading,
  welcomeTitle,
} from './shared.js';
import { baseName, makeButton, makeElement } from './elements.js';
import { version } from '../package.json';

function findDialog(root, className) {
  for (const child of root.children) {
    if (child.tagName === 'DIALOG' && child.classList.contains(className)) return child;
  }
  return null;
}

export function removeDialog(root, className) {
  const dialog = findDialog(root, className);
  if (dialog) dialog.remove();
}

export function showDialog(root, className, build, closingKey, closingLabel = 'Close') {
  removeDialog(root, className);
  const dialog = makeElement('dialog', { class: className });
  build(dialog);
  dialog.appendChild(makeButton(closingLabel, closingKey, () => dialog.remove()));
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    dialog.remove();
  });
  dialog.addEventListener('close', () => dialog.remove());
  root.appendChild(dialog);
  if (typeof dialog.showModal === 'function') {
    try {
      dialog.showModal();
    } catch {
      dialog.setAttribute('open', '');
    }
  } else {
    dialog.setAttribute('open', '');
  }
  return dialog;
}

export function showAboutDialog(root) {
  return showDialog(
    root,
    'about-dialog',
    (dialog) => {
      dialog.append(
        makeElement('h2', null, productName),
        makeElement('p', { class: 'about-version' }, `Version ${version}`),
        makeElement('p', { class: 'about-body' }, releaseNotes),
      );
    },
    'about-close',
  );
}

export function showLeaveEvidenceDialog(root, onConfirm) {
  const dialog = showDialog(
    root,
    'leave-evidence-dialog',
    (content) => {
      const confirm = makeButton(showScoresLabel, 'leave-evidence-confirm', () => {
        content.remove();
        onConfirm();
      });
      content.append(
        makeElement('h2', null, showScoresQuestion),
        makeElement('p', { class: 'leave-evidence-body' }, leaveEnterEvidenceText),
        confirm,
      );
    },
    'leave-evidence-cancel',
    'Keep rating',
  );
  dialog.querySelector('[data-key="leave-evidence-cancel"]').focus();
  return dialog;
}

export function showWelcomeDialog(root, recent, showAtStartup, actions) {
  let busy = false;
  const actionButton = (label, key, action) =>
    makeButton(label, key, () => {
      if (busy) return;
      busy = true;
      let settled;
      try {
        settled = Promise.resolve(action());
      } catch (error) {
        settled = Promise.reject(error);
      }
      settled
        .finally(() => {
          busy = false;
        })
        .catch(() => {
          // The controller reports failures of its actions itself.
        });
    });

  const dialog = showDialog(
    root,
    'welcome-dialog',
    (content) => {
      const recentSection = makeElement('section');
      recentSection.appendChild(makeElement('h3', null, openRecentHeading));
      if (recent.length > 0) {
        const list = makeElement('ul', { class: 'welcome-recent' });
        recent.forEach((path, position) => {
          const button = actionButton(baseName(path) || path, `welcome-recent:${position}`, () =>
            actions.openRecent(path),
          );
          button.title = path;
          const item = makeElement('li');
          item.appendChild(button);
          list.appendChild(item);
        });
        recentSection.appendChild(list);
      } else {
        recentSection.appendChild(makeElement('p', { class: 'welcome-empty' }, noRecentText));
      }

      const startSection = makeElement('section');
      startSection.append(
        makeElement('h3', null, startHeading),
        actionButton(newFileLabel, 'welcome-new', () => actions.newFile()),
        actionButton(openFileLabel, 'welcome-open', () => actions.openFile()),
        makeElement('h3', null, learnHeading),
        actionButton(openExampleLabel, 'welcome-example', () => actions.openExample()),
        actionButton(gettingStartedLabel, 'welcome-help', () => actions.showHelp()),
      );

      const columns = makeElement('div', { class: 'welcome-columns' });
      columns.append(recentSection, startSection);
      content.append(makeElement('h2', null, welcomeTitle), columns);

      if (showAtStartup !== null && showAtStartup !== undefined) {
        const footer = makeElement('label', { class: 'welcome-footer' });
        const box = makeElement('input', { type: 'checkbox', 'data-key': 'welcome-startup' });
        box.checked = showAtStartup === true;
        box.addEventListener('change', () => actions.setShowAtStartup(box.checked));
        footer.append(box, showAtStartupLabel);
        content.appendChild(footer);
      }
    },
    'welcome-close',
  );

  const first =
    dialog.querySelector('[data-key="welcome-recent:0"]') ??
    dialog.querySelector('[data-key="welcome-new"]');
  first.focus();
  return dialog;
}

export function closeWelcomeDialog(root) {
  removeDialog(root, 'welcome-dialog');
}
