// The controller's answers to the native menu, its boot, the welcome
// dialog's actions and `load`. Menu ids always arrive through the action
// queue; the flows they start are the scoring and file-flow methods.

import { applyTheme, isTheme, storeTheme } from './shared.js';
import { currentMatrix, flipLegacyWeighted, installProject, installUntitled } from './state.js';
import { isColourScheme, preferenceKeys, storeFlag, welcomeAtStartup } from './preferences.js';
import { showAboutDialog, showWelcomeDialog } from './dialogs.js';

const openRecentPrefix = 'open-recent:';
const openPathPrefix = 'open-path:';
const colourSchemePrefix = 'colour-scheme:';
const appearancePrefix = 'appearance:';

export const menuMethods = {
  // Rows that give a promise hold the queue until their whole flow has ended.
  onMenu(id) {
    const s = this.state;
    switch (id) {
      case 'new':
        return this.newFile();
      case 'open':
        return this.open();
      case 'open-example':
        return this.openExample();
      case 'save':
        return this.save();
      case 'save-as':
        return this.saveAs();
      case 'quit':
      case 'close-requested':
        return this.quit();
      case 'carrying-rows':
        if (s.enterEvidence || currentMatrix(s) === null) return undefined;
        return this.requestCarrying();
      case 'enter-evidence':
        this.handlers.toggleEnterEvidence();
        return undefined;
      case 'duplicate-matrix':
        this.handlers.duplicateMatrix();
        return undefined;
      case 'add-evidence':
        this.handlers.addEvidence();
        return undefined;
      case 'add-hypothesis':
        this.handlers.addHypothesis();
        return undefined;
      case 'help':
        return this.backend.showHelp();
      case 'welcome':
        this.showWelcome();
        return undefined;
      case 'about':
        showAboutDialog(this.root);
        return undefined;
      case 'toggle-legacy-weighted':
        flipLegacyWeighted(s);
        storeFlag(this.storage, preferenceKeys.legacyWeighted, s.showLegacyWeighted);
        this.render();
        return undefined;
      case 'print':
        return this.print();
      case 'export-csv':
        return this.exportFile('csv');
      case 'export-html':
        return this.exportFile('html');
      default:
        return this.onPrefixedMenu(id);
    }
  },

  onPrefixedMenu(id) {
    if (id.startsWith(openRecentPrefix))
      return this.openPath(id.slice(openRecentPrefix.length), 'recent');
    if (id.startsWith(openPathPrefix)) return this.openPath(id.slice(openPathPrefix.length), 'os');
    if (id.startsWith(colourSchemePrefix)) {
      const scheme = id.slice(colourSchemePrefix.length);
      try {
        if (isColourScheme(scheme)) this.handlers.setScheme(scheme);
      } finally {
        this.resyncMenu();
      }
      return undefined;
    }
    if (id.startsWith(appearancePrefix)) {
      const theme = id.slice(appearancePrefix.length);
      if (isTheme(theme)) {
        this.state.theme = theme;
        storeTheme(theme, this.storage);
        applyTheme(theme);
      }
      this.resyncMenu();
    }
    return undefined;
  },

  async boot() {
    let subscribed = true;
    try {
      await this.menu.ready;
    } catch (failure) {
      subscribed = false;
      this.fail(failure);
    }
    let path = null;
    if (subscribed) {
      try {
        path = await this.backend.takePendingOpen();
      } catch (failure) {
        this.fail(failure);
        path = null;
      }
    }
    const handedOver = typeof path === 'string' && path !== '';
    if (handedOver) await this.run(this.openPath(path, 'os'));
    if (this.state.project === null) {
      // A failure that kept the handed-over file from opening stays in the
      // error bar over the new project.
      const kept = this.state.error;
      await this.run(this.doNew());
      if (kept !== null) {
        this.state.error = kept;
        this.render();
      }
    }
    await this.refreshRecent();
    if (!handedOver && this.state.error === null && this.welcomeAtStartup()) this.showWelcome();
  },

  welcomeAtStartup() {
    return welcomeAtStartup(this.storage);
  },

  showWelcome() {
    const showAtStartup = this.storage ? this.welcomeAtStartup() : null;
    showWelcomeDialog(this.root, this.state.recent, showAtStartup, {
      openRecent: (path) => this.queue(() => this.openPath(path, 'recent')),
      newFile: () => this.queue(() => this.newFile()),
      openFile: () => this.queue(() => this.open()),
      openExample: () => this.queue(() => this.openExample()),
      showHelp: () => this.queue(() => this.backend.showHelp()),
      setShowAtStartup: (flag) => {
        try {
          storeFlag(this.storage, preferenceKeys.showWelcome, flag);
        } catch {
          // A refused write of this choice is lost without a message.
        }
      },
    });
  },

  load(project, path = null) {
    this.closeEditor();
    if (path === null || path === undefined) installUntitled(this.state, project);
    else installProject(this.state, path, project);
    this.requestScores();
    this.render();
  },
};
