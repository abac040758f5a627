return 'listed'
