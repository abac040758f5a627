return 'unlisted'
