// Lint rules for the interface, its tests and benchmarks: typescript-eslint's type-checked rules,
// the React hooks rules, and the two boundaries of the interface's layout.
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const TEST_FILES = ['**/*.test.ts', '**/*.test.tsx', '**/*.fakes.ts', '**/*.e2e.ts', 'tests/**', 'bench/**'];

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'ui/assets/art/**'] },
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
  },
  { files: ['**/*.{js,mjs}'], ...tseslint.configs.disableTypeChecked },
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      '@typescript-eslint/no-explicit-any': 'error',
      // Handlers given to React and the DOM may return a promise; the rest must be awaited or voided.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      // Numbers and booleans in template texts are intended.
      '@typescript-eslint/restrict-template-expressions': ['error', { allowNumber: true, allowBoolean: true }],
      // Test fakes belong to tests: no module the studio ships imports one.
      'no-restricted-imports': ['error', { patterns: [{ group: ['**/*.fakes'], message: 'Fakes are for tests.' }] }],
    },
  },
  {
    // The controller reaches engines and voice modules only through ports built by the composition root.
    files: ['studio/core/**/*.{ts,tsx}'],
    ignores: TEST_FILES,
    rules: {
      '@typescript-eslint/no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/engines/**', '**/voice/**'],
              allowTypeImports: true,
              message: 'studio/core takes engines and voice modules through ports; import their types only.',
            },
            { group: ['**/*.fakes'], message: 'Fakes are for tests.' },
          ],
        },
      ],
      'no-restricted-imports': 'off',
    },
  },
  {
    files: TEST_FILES,
    rules: {
      'no-restricted-imports': 'off',
      // Tests hand unbound methods to expect(), read JSON replies loosely, fake async interfaces with
      // async functions that need no await, and reject with non-errors to check how those are shown.
      '@typescript-eslint/unbound-method': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      '@typescript-eslint/no-base-to-string': 'off',
      '@typescript-eslint/require-await': 'off',
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
    },
  },
);
